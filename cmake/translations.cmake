# Run by the build (cmake -P): brings copies of the committed translation
# files up to date with the sources by lupdate (a text in the code that the
# files do not have yet comes in unfinished), fails on any unfinished text,
# and compiles the copies into one .qm file (rewritten only when it changes,
# so an edit that adds no text relinks nothing).
#   SOURCE_DIR, WORK_DIR, QM_FILE, LUPDATE, LRELEASE
# With IN_PLACE (tools/lupdate) it updates the committed files themselves and
# stops there.
if(IN_PLACE)
  set(WORK_DIR "${SOURCE_DIR}/translations")
else()
  file(REMOVE_RECURSE "${WORK_DIR}")
  file(MAKE_DIRECTORY "${WORK_DIR}")
endif()
# translations/zarvo_<folder>_ko.ts holds the texts of src/<folder>; a folder
# whose texts have no file yet gets a new, unfinished one here.
file(GLOB folders LIST_DIRECTORIES true "${SOURCE_DIR}/src/*")
set(copies "")
foreach(dir IN LISTS folders)
  if(NOT IS_DIRECTORY "${dir}")
    continue()
  endif()
  get_filename_component(folder "${dir}" NAME)
  set(name "zarvo_${folder}_ko.ts")
  if(NOT IN_PLACE AND EXISTS "${SOURCE_DIR}/translations/${name}")
    configure_file("${SOURCE_DIR}/translations/${name}" "${WORK_DIR}/${name}" COPYONLY)
  endif()
  execute_process(
    COMMAND "${LUPDATE}" -silent -locations none -no-obsolete -tr-function-alias translate+=tx
            -target-language ko_KR "${dir}" -ts "${WORK_DIR}/${name}"
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "lupdate failed on src/${folder}")
  endif()
  if(EXISTS "${WORK_DIR}/${name}")
    file(READ "${WORK_DIR}/${name}" content)
    if(content MATCHES "<message")
      list(APPEND copies "${WORK_DIR}/${name}")
    else()
      file(REMOVE "${WORK_DIR}/${name}")
    endif()
  endif()
endforeach()
if(IN_PLACE)
  return()
endif()
set(TS_FILES "${copies}")
include("${CMAKE_CURRENT_LIST_DIR}/check_translations.cmake")
execute_process(COMMAND "${LRELEASE}" -silent ${copies} -qm "${WORK_DIR}/zarvo_ko.qm" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lrelease failed")
endif()
file(COPY_FILE "${WORK_DIR}/zarvo_ko.qm" "${QM_FILE}" ONLY_IF_DIFFERENT)
