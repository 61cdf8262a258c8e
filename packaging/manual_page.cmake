# cmake -DSCDOC=... -DSOURCE=NAME.1.scd -DPAGE=NAME.1 -P manual_page.cmake: the page in
# roff (for `man -l` in the tests) and gzipped without a time stamp (for the package,
# where an uncompressed page or a gzip time stamp is a packaging fault).
execute_process(COMMAND ${SCDOC} INPUT_FILE ${SOURCE} OUTPUT_FILE ${PAGE}.tmp
                RESULT_VARIABLE scdoc_result ERROR_VARIABLE scdoc_error)
if(NOT scdoc_result EQUAL 0)
  file(REMOVE ${PAGE}.tmp)
  message(FATAL_ERROR "${SOURCE}: ${scdoc_error}")
endif()
file(RENAME ${PAGE}.tmp ${PAGE})
execute_process(COMMAND gzip -9 -n -c ${PAGE} OUTPUT_FILE ${PAGE}.gz RESULT_VARIABLE gzip_result)
if(NOT gzip_result EQUAL 0)
  message(FATAL_ERROR "gzip ${PAGE} failed")
endif()
