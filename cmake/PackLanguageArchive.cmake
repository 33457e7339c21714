# Packs the language files into the language archive, reproducibly.
#
#   cmake -DZIP=/usr/bin/zip -DSOURCE_DIR=lang -DFILES="english.txt|German!de.txt"
#         -DOUTPUT=menuext-lang.zip -DMTIME=1767225600 -P PackLanguageArchive.cmake
#
# FILES names the files in archive order, separated by '|' (the names hold
# blanks, parentheses and '!'). Info-ZIP's zip deflates them; the archive
# depends on nothing but the files' bytes and names: every file is staged
# with the same mode and the time MTIME (seconds since 1970, UTC), and zip
# writes no extra fields (-X: no Unix times, owners or ids). CMake's own
# archiver is not used because its ZIP entries carry the source files'
# access and change times, so two builds would differ.

foreach(var ZIP SOURCE_DIR FILES OUTPUT MTIME)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "PackLanguageArchive: ${var} is not set")
  endif()
endforeach()

string(REPLACE "|" ";" files "${FILES}")
set(stage "${OUTPUT}.stage")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")
set(staged "")
foreach(name IN LISTS files)
  if(NOT EXISTS "${SOURCE_DIR}/${name}")
    message(FATAL_ERROR "PackLanguageArchive: ${SOURCE_DIR}/${name} is missing")
  endif()
  file(COPY_FILE "${SOURCE_DIR}/${name}" "${stage}/${name}")
  file(CHMOD "${stage}/${name}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND staged "${stage}/${name}")
endforeach()

# zip stores local time: with TZ=UTC the entries carry MTIME itself.
execute_process(COMMAND touch -d "@${MTIME}" ${staged} RESULT_VARIABLE touched)
if(NOT touched EQUAL 0)
  message(FATAL_ERROR "PackLanguageArchive: cannot set the files' time")
endif()

file(REMOVE "${OUTPUT}.tmp")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env TZ=UTC "${ZIP}" -X -D -9 -q "${OUTPUT}.tmp" ${files}
  WORKING_DIRECTORY "${stage}"
  RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
  message(FATAL_ERROR "PackLanguageArchive: zip failed (${zipped})")
endif()

# The first entry must be deflated: a zip that stored the files would still
# be readable, but not the archive this rule promises.
file(READ "${OUTPUT}.tmp" head LIMIT 10 HEX)
string(SUBSTRING "${head}" 0 8 signature)
string(SUBSTRING "${head}" 16 4 method)
if(NOT signature STREQUAL "504b0304")
  message(FATAL_ERROR "PackLanguageArchive: zip wrote no ZIP archive")
elseif(NOT method STREQUAL "0800")
  message(FATAL_ERROR "PackLanguageArchive: zip did not deflate the files (method ${method})")
endif()

file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
file(REMOVE_RECURSE "${stage}")
