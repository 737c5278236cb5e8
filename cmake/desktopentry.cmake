# desktopentry(TEMPLATE PROGRAM FILE): writes the desktop entry TEMPLATE to FILE with @EXEC@ standing
# for PROGRAM, quoted as desktop entries quote the program of their Exec line.
function(desktopentry template program file)
  set(exec "${program}")
  # Within quotes a backslash, a double quote, a backquote and a dollar sign take a backslash; the
  # value as a whole then doubles every backslash, and a per cent sign stands for itself as %%.
  if(exec MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "\"" "\\\"" exec "${exec}")
    string(REPLACE "`" "\\`" exec "${exec}")
    string(REPLACE "$" "\\$" exec "${exec}")
    set(exec "\"${exec}\"")
    string(REPLACE "\\" "\\\\" exec "${exec}")
  endif()
  string(REPLACE "%" "%%" exec "${exec}")
  file(READ "${template}" text)
  string(REPLACE "@EXEC@" "${exec}" text "${text}")
  # Removed first: one written by another user (an installation as root) is then no obstacle.
  file(REMOVE "${file}")
  file(WRITE "${file}" "${text}")
endfunction()
