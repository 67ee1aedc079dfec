# cmake -DSOURCE=... -DDESTINATION=... -P copy_if_missing.cmake: copies the sample settings file
# unless the destination exists, so a user's edited mivo.cfg is never overwritten. The copy is
# made under a name of its own and renamed into place, since both programs of a build folder
# share one mivo.cfg and their copies may run at the same time.
if(NOT EXISTS "${DESTINATION}")
  get_filename_component(folder "${DESTINATION}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  string(RANDOM LENGTH 12 suffix)
  file(COPY_FILE "${SOURCE}" "${DESTINATION}.${suffix}")
  file(RENAME "${DESTINATION}.${suffix}" "${DESTINATION}")
endif()
