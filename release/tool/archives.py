# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""Archives whose bytes follow from their files alone: names in order,
owner root (0:0, no names), every time the release's, gzip with no name
and no time."""
import gzip
import io
import tarfile
import time
import zipfile


def gzip_bytes(data):
    buffer = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=buffer, mtime=0) as stream:
        stream.write(data)
    return buffer.getvalue()


def tar_bytes(entries, epoch, tar_format=tarfile.USTAR_FORMAT):
    """A tar of (name, mode, bytes or None for a folder), in the order given."""
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tar_format) as tar:
        for name, mode, data in entries:
            info = tarfile.TarInfo(name)
            info.mode, info.mtime = mode, epoch
            info.uid = info.gid = 0
            info.uname = info.gname = ""
            if data is None:
                info.type = tarfile.DIRTYPE
                tar.addfile(info)
            else:
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data))
    return buffer.getvalue()


def read_tar_gz(path):
    """(name, mode, bytes or None) of every folder and file, in name order."""
    with open(path, "rb") as file:
        return read_tar(gzip.decompress(file.read()))


def read_tar(data):
    """(name, mode, bytes or None) of every folder and file of a tar, in name order."""
    entries = []
    with tarfile.open(fileobj=io.BytesIO(data), mode="r:") as tar:
        for member in tar.getmembers():
            if member.isdir():
                entries.append((member.name.rstrip("/"), member.mode, None))
            elif member.isfile():
                entries.append((member.name, member.mode, tar.extractfile(member).read()))
            else:
                raise ValueError(f"{member.name} is neither a file nor a folder")
    return sorted(entries, key=lambda entry: entry[0])


def below_top(entries):
    """The entries of an archive of one top folder, named below it."""
    return [(name.split("/", 1)[1], mode, data) for name, mode, data in entries if "/" in name]


def read_zip(path):
    """(name, mode, bytes) of every file, in name order."""
    with zipfile.ZipFile(path) as archive:
        return sorted(((info.filename, (info.external_attr >> 16) & 0o7777 or 0o644, archive.read(info))
                       for info in archive.infolist() if not info.is_dir()), key=lambda entry: entry[0])


def write_tar_gz(path, entries, epoch):
    path.write_bytes(gzip_bytes(tar_bytes(entries, epoch, tarfile.GNU_FORMAT)))


def zip_bytes(files, epoch):
    """A zip of the files (name, mode, bytes) alone, in the order given, with no folder entries."""
    stamp = time.gmtime(epoch)[:6]
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, mode="w") as archive:
        for name, mode, data in files:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 3
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data, compresslevel=9)
    return buffer.getvalue()


def write_zip(path, files, epoch):
    path.write_bytes(zip_bytes(files, epoch))
