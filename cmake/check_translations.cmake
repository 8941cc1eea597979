# Run by the build (cmake -P) on translation files that lupdate has just
# brought up to date with the sources: fails, naming each text, if any has no
# translation yet. To fix: run tools/lupdate, then fill in the texts listed.
if(NOT TS_FILES)
  message(FATAL_ERROR "check_translations: no TS_FILES given")
endif()
set(missing "")
foreach(ts IN LISTS TS_FILES)
  file(READ "${ts}" content)
  file(RELATIVE_PATH ts_name "${WORK_DIR}" "${ts}")
  # A semicolon would split the list of matches below.
  string(REPLACE ";" "," content "${content}")
  # Each message that is still unfinished, with the source text before it.
  string(REGEX MATCHALL "<name>[^<]*</name>|<source>[^<]*</source>|type=\"unfinished\"" tokens "${content}")
  set(context "")
  set(source "")
  foreach(token IN LISTS tokens)
    if(token MATCHES "^<name>(.*)</name>$")
      set(context "${CMAKE_MATCH_1}")
    elseif(token MATCHES "^<source>(.*)</source>$")
      set(source "${CMAKE_MATCH_1}")
    elseif(token STREQUAL "type=\"unfinished\"")
      string(APPEND missing "\n  translations/${ts_name}: ${context}: \"${source}\"")
    endif()
  endforeach()
endforeach()
if(missing)
  message(FATAL_ERROR "Texts without a translation (run tools/lupdate, then fill them in):${missing}")
endif()
