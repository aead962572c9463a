# Writes the Windows zip's notices: the head that says which libraries the .exe files hold,
# then the copyright file of the mingw-w64 package the build links with, lines ended by CR LF.
#   cmake -DHEAD=<NOTICES.txt.in> -DCOPYRIGHT=<mingw-w64 copyright> -DTEXT=<NOTICES.txt>
#         -P write_notices.cmake
file(READ ${HEAD} head)
file(READ ${COPYRIGHT} copyright)
set(text "${head}\n${copyright}")
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
