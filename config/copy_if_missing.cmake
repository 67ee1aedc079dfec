# cmake -DSOURCE=... -DDESTINATION=... -P copy_if_missing.cmake: copies the sample settings file
# unless the destination exists, so a user's edited mivo.cfg is never overwritten.
if(NOT EXISTS "${DESTINATION}")
  get_filename_component(folder "${DESTINATION}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${SOURCE}" "${DESTINATION}")
endif()
