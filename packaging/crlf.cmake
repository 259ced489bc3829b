# Copies the text file FROM to TO with Windows' line ends, CR LF, for the
# files of the Windows zip that a user opens in Notepad.
#   cmake -DFROM=... -DTO=... -P crlf.cmake
file(READ ${FROM} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TO} "${text}")
