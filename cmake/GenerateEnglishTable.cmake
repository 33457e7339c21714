# Turns the English table's readable source into the compiled table.
#
#   cmake -DSOURCE=EnglishTable.txt -DOUTPUT=EnglishTable.cpp -DCOUNT=309 -P GenerateEnglishTable.cmake
#
# The source is ASCII with LF line ends. Lines starting with '#' are
# comments and empty lines are ignored; every other line is one entry: its
# index in decimal, one TAB, its text. The indices run from 0 to COUNT - 1 in
# order. Escapes in a text: \n (LF), \r (CR), \\ (one backslash) and || (an
# embedded NUL, stored as byte 0x01); a trailing '*' is a marker that is not
# part of the text (it lets a text end in a blank or a tab).
#
# The output defines EnglishTable: the texts back to back in index order,
# each ended by a zero byte, and three more zero bytes after the last one;
# and EnglishTableSize, its size in bytes. Any fault in the source fails the
# build with the line it is on.

foreach(var SOURCE OUTPUT COUNT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "GenerateEnglishTable: ${var} is not set")
  endif()
endforeach()

function(table_error line what)
  message(FATAL_ERROR "${SOURCE}:${line}: ${what}")
endfunction()

# The bytes as a list of two-digit hex values, one list item per line: every
# byte is followed by a comma, so ",0a," always stands for a whole LF byte.
file(READ "${SOURCE}" hex HEX)
string(REGEX REPLACE "(..)" "\\1," hex "${hex}")
string(REPLACE "0a," ";" lines ",${hex}")
# A list element of a line that was not ended by LF is still a line.

set(expected 0)
set(lineNumber 0)
set(out "")
set(tableSize 0)
foreach(line IN LISTS lines)
  math(EXPR lineNumber "${lineNumber} + 1")
  string(REGEX REPLACE "^,|,$" "" line "${line}")
  if(line STREQUAL "")
    continue()
  endif()
  string(REPLACE "," ";" bytes "${line}")
  list(GET bytes 0 first)
  if(first STREQUAL "23")
    continue()
  endif()

  # Every byte must be printable ASCII or a TAB.
  foreach(b IN LISTS bytes)
    if(NOT b MATCHES "^(09|[2-7][0-9a-f])$" OR b STREQUAL "7f")
      if(b STREQUAL "0d")
        table_error(${lineNumber} "CR found: the file must have LF line ends")
      endif()
      table_error(${lineNumber} "byte 0x${b} is not printable ASCII")
    endif()
  endforeach()

  # The index: decimal digits up to the first TAB.
  list(FIND bytes "09" tab)
  if(tab LESS 1)
    table_error(${lineNumber} "an entry is its index, one TAB and its text")
  endif()
  set(index 0)
  math(EXPR lastDigit "${tab} - 1")
  foreach(at RANGE 0 ${lastDigit})
    list(GET bytes ${at} b)
    if(NOT b MATCHES "^3[0-9]$")
      table_error(${lineNumber} "the index must be decimal digits")
    endif()
    math(EXPR index "${index} * 10 + 0x${b} - 0x30")
  endforeach()
  if(NOT index EQUAL expected)
    table_error(${lineNumber} "entry ${index} found where entry ${expected} belongs")
  endif()
  if(expected EQUAL COUNT)
    table_error(${lineNumber} "more than ${COUNT} entries")
  endif()

  # The text after the TAB, its trailing marker dropped.
  math(EXPR start "${tab} + 1")
  list(LENGTH bytes length)
  set(text "")
  if(start LESS length)
    list(SUBLIST bytes ${start} -1 text)
  endif()
  list(LENGTH text textLength)
  if(textLength GREATER 0)
    list(GET text -1 last)
    if(last STREQUAL "2a")
      list(REMOVE_AT text -1)
    elseif(last STREQUAL "20" OR last STREQUAL "09")
      table_error(${lineNumber} "a text that ends in a blank or a tab needs the '*' marker after it")
    endif()
  endif()

  # Escapes, left to right.
  set(entry "")
  set(pending "")
  foreach(b IN LISTS text)
    if(pending STREQUAL "5c")
      if(b STREQUAL "6e")
        list(APPEND entry "0a")
      elseif(b STREQUAL "72")
        list(APPEND entry "0d")
      elseif(b STREQUAL "5c")
        list(APPEND entry "5c")
      else()
        math(EXPR code "0x${b}")
        string(ASCII ${code} shown)
        table_error(${lineNumber} "unknown escape \\${shown} (only \\n, \\r, \\\\ and || exist)")
      endif()
      set(pending "")
    elseif(pending STREQUAL "7c")
      if(b STREQUAL "7c")
        list(APPEND entry "01")
        set(pending "")
      else()
        list(APPEND entry "7c")
        set(pending "")
        if(b STREQUAL "5c")
          set(pending "5c")
        else()
          list(APPEND entry "${b}")
        endif()
      endif()
    elseif(b STREQUAL "5c" OR b STREQUAL "7c")
      set(pending "${b}")
    else()
      list(APPEND entry "${b}")
    endif()
  endforeach()
  if(pending STREQUAL "5c")
    table_error(${lineNumber} "a backslash ends the text (write \\\\ for one backslash)")
  elseif(pending STREQUAL "7c")
    list(APPEND entry "7c")
  endif()

  list(APPEND entry "00")
  list(LENGTH entry entryLength)
  math(EXPR tableSize "${tableSize} + ${entryLength}")
  list(TRANSFORM entry PREPEND "0x")
  string(REPLACE ";" ", " entry "${entry}")
  string(APPEND out "    /* ${index} */ ${entry},\n")
  math(EXPR expected "${expected} + 1")
endforeach()

if(NOT expected EQUAL COUNT)
  message(FATAL_ERROR "${SOURCE}: ${expected} entries found, ${COUNT} expected")
endif()
math(EXPR tableSize "${tableSize} + 3")

# Written whole and only when the source changed (the build runs this
# script then), so the output is always newer than its source.
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${SOURCE} by cmake/GenerateEnglishTable.cmake: do not edit.\n"
  "#include \"shellext/menu/EnglishStrings.h\"\n"
  "\n"
  "extern const char EnglishTable[] = {\n"
  "${out}"
  "    0x00, 0x00, 0x00};\n"
  "\n"
  "extern const size_t EnglishTableSize = ${tableSize};\n"
  "static_assert(sizeof(EnglishTable) == ${tableSize}, \"table size\");\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
