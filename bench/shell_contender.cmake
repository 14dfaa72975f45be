# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Writes a /bin/sh script that prints the document in PAYLOAD with printf.
file(READ ${PAYLOAD} document)
string(REGEX REPLACE "\n$" "" document "${document}")
file(WRITE ${SCRIPT} "#!/bin/sh\nprintf '%s\\n' '${document}'\n")
file(CHMOD ${SCRIPT} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
