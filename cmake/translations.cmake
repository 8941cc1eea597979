# Run by the build (cmake -P): brings copies of the committed translation
# files up to date with the sources by lupdate (a text in the code that the
# files do not have yet comes in unfinished), fails on any unfinished text,
# and compiles the copies into one .qm file (rewritten only when it changes,
# so an edit that adds no text relinks nothing).
#   SOURCE_DIR, WORK_DIR, QM_FILE, LUPDATE, LRELEASE
# With IN_PLACE (tools/lupdate) it updates the committed files themselves and
# stops there.
#
# The files mirror the source tree, one per folder two levels down
# (translations/widgets/chat_ko.ts holds the texts of src/widgets/chat/), and
# one for the files directly in a top folder (translations/providers/providers_ko.ts):
# work in different folders never meets in one file.
if(IN_PLACE)
  set(WORK_DIR "${SOURCE_DIR}/translations")
else()
  file(REMOVE_RECURSE "${WORK_DIR}")
  file(MAKE_DIRECTORY "${WORK_DIR}")
endif()

set(copies "")
function(update_ts name)
  set(ts "${WORK_DIR}/${name}")
  get_filename_component(ts_dir "${ts}" DIRECTORY)
  file(MAKE_DIRECTORY "${ts_dir}")
  if(NOT IN_PLACE AND EXISTS "${SOURCE_DIR}/translations/${name}")
    configure_file("${SOURCE_DIR}/translations/${name}" "${ts}" COPYONLY)
  endif()
  execute_process(
    COMMAND "${LUPDATE}" -silent -locations none -no-obsolete -tr-function-alias translate+=tx
            -target-language ko_KR ${ARGN} -ts "${ts}"
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "lupdate failed for ${name}")
  endif()
  # A folder without texts needs no file.
  if(EXISTS "${ts}")
    file(READ "${ts}" content)
    if(content MATCHES "<message")
      list(APPEND copies "${ts}")
      set(copies "${copies}" PARENT_SCOPE)
    else()
      file(REMOVE "${ts}")
    endif()
  endif()
endfunction()

file(GLOB tops LIST_DIRECTORIES true "${SOURCE_DIR}/src/*")
foreach(top IN LISTS tops)
  if(NOT IS_DIRECTORY "${top}")
    continue()
  endif()
  get_filename_component(top_name "${top}" NAME)
  file(GLOB entries LIST_DIRECTORIES true "${top}/*")
  set(loose "")
  foreach(entry IN LISTS entries)
    get_filename_component(entry_name "${entry}" NAME)
    if(IS_DIRECTORY "${entry}")
      update_ts("${top_name}/${entry_name}_ko.ts" "${entry}")
    elseif(entry_name MATCHES "\\.(cpp|h)$")
      list(APPEND loose "${entry}")
    endif()
  endforeach()
  if(loose)
    update_ts("${top_name}/${top_name}_ko.ts" ${loose})
  endif()
endforeach()
if(IN_PLACE)
  # Folders left without a file.
  file(GLOB dirs LIST_DIRECTORIES true "${WORK_DIR}/*")
  foreach(dir IN LISTS dirs)
    file(GLOB left "${dir}/*")
    if(IS_DIRECTORY "${dir}" AND NOT left)
      file(REMOVE_RECURSE "${dir}")
    endif()
  endforeach()
  return()
endif()
set(TS_FILES "${copies}")
include("${CMAKE_CURRENT_LIST_DIR}/check_translations.cmake")
execute_process(COMMAND "${LRELEASE}" -silent ${copies} -qm "${WORK_DIR}/zarvo_ko.qm" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lrelease failed")
endif()
file(COPY_FILE "${WORK_DIR}/zarvo_ko.qm" "${QM_FILE}" ONLY_IF_DIFFERENT)
