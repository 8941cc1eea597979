# AUTOMOC through a wrapper that keeps moc out of Qt's own headers (see
# moc_project_only.sh.in). Called once every target exists.
function(zarvo_use_project_moc)
  get_target_property(ZARVO_REAL_MOC Qt6::moc IMPORTED_LOCATION)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/moc_project_only.sh.in
    ${PROJECT_BINARY_DIR}/moc_project_only.sh @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(automoc ${target} AUTOMOC)
      if(automoc)
        set_target_properties(${target} PROPERTIES
          AUTOMOC_EXECUTABLE ${PROJECT_BINARY_DIR}/moc_project_only.sh)
      endif()
    endforeach()
  endwhile()
endfunction()
