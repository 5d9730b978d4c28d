# A test that cannot run on this machine: it is listed, says why and what to
# install, and CTest reports it as skipped rather than passed or failed. The
# reason is printed when configuring too, where a test run does not show it.
#
#   probe_skipped_test(NAME REASON)
set(PROBE_SKIP_STATUS 77)

function(probe_skipped_test name reason)
  message(NOTICE "${name} will be skipped: ${reason}")
  add_test(NAME ${name} COMMAND sh -c "echo \"$1\"; exit ${PROBE_SKIP_STATUS}" sh "${reason}")
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE ${PROBE_SKIP_STATUS})
endfunction()
