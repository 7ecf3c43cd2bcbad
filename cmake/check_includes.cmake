# Fails when a file of one library folder includes from a folder it may not use.
# Run by the build (cmake -P) before the folder's library is built:
#   -DFOLDER=game/fighter           the folder checked
#   -DALLOWED=game/fighter,...      the folders it may use, comma-separated
#   -DFILES=<file>                  its sources and headers, one path a line
#   -DEXCEPTIONS=<file>             known crossings: "<file> <included path>" a line
#   -DSOURCE_DIR=<repo>  -DSTAMP=<file written when the check passes>
# Its tests (*_test.cpp, *_test_*.hpp) may also use the shared helpers in tests/support.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "," ";" allowed "${ALLOWED}")
file(RELATIVE_PATH exceptionsName ${SOURCE_DIR} ${EXCEPTIONS})

# Known crossings of this folder, as "<file> <included path>".
set(exceptions "")
file(STRINGS ${EXCEPTIONS} exceptionLines REGEX "^[^#]")
foreach(line ${exceptionLines})
  string(STRIP "${line}" line)
  string(REGEX REPLACE "[ \t]+" " " line "${line}")
  if(line MATCHES "^${FOLDER}/[^ ]+ [^ ]+$")
    list(APPEND exceptions "${line}")
  endif()
endforeach()

# The folder an included path belongs to; empty for headers from outside the repo.
function(folder_of out path)
  if(path MATCHES "^(engine|game|tests)/([^/]+)/")
    set(${out} "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}" PARENT_SCOPE)
  elseif(path MATCHES "^(app|bench|fuzz|tools)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(failures "")
set(excepted "")
file(STRINGS ${FILES} files)
foreach(path ${files})
  file(RELATIVE_PATH name ${SOURCE_DIR} ${path})
  set(mayUse ${allowed})
  if(name MATCHES "_test(_[a-z_]+)?\\.(cpp|hpp)$")
    list(APPEND mayUse tests/support)
  endif()
  # A leading newline lets every directive, the first line's too, start with one.
  file(READ ${path} rest)
  set(rest "\n${rest}")
  string(REGEX MATCHALL "\n[ \t]*#[ \t]*include[ \t]*[\"<][^\">\n]*[\">]" directives "${rest}")
  set(lineNumber 0)
  foreach(directive ${directives})
    # Count the lines up to this directive, then drop them.
    string(FIND "${rest}" "${directive}" at)
    string(SUBSTRING "${rest}" 0 ${at} before)
    string(REGEX MATCHALL "\n" newlines "${before}")
    list(LENGTH newlines skipped)
    math(EXPR lineNumber "${lineNumber} + ${skipped} + 1")
    math(EXPR after "${at} + 1")
    string(SUBSTRING "${rest}" ${after} -1 rest)

    string(REGEX REPLACE "^\n[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">]$" "\\1" included
      "${directive}")
    folder_of(target "${included}")
    if(target STREQUAL "" OR target IN_LIST mayUse)
      continue()
    endif()
    if("${name} ${included}" IN_LIST exceptions)
      list(APPEND excepted "${name} ${included}")
    else()
      list(APPEND failures "${name}:${lineNumber}: includes ${included} which ${FOLDER} may not use")
    endif()
  endforeach()
endforeach()

foreach(exception ${exceptions})
  if(NOT exception IN_LIST excepted)
    list(APPEND failures
      "${exceptionsName}: \"${exception}\" no longer occurs: delete its line")
  endif()
endforeach()

if(failures)
  foreach(failure ${failures})
    message(NOTICE "${failure}")
  endforeach()
  string(REPLACE ";" " " mayUseText "${allowed}")
  message(FATAL_ERROR "${FOLDER} may use only: ${mayUseText}")
endif()
file(TOUCH ${STAMP})
