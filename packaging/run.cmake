# vb_run(COMMAND...) for the packaging scripts.
function(vb_run)  # vb_run(COMMAND...): runs it, stops on a failure; its output in vb_run_out
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " words "${ARGN}")
    message(FATAL_ERROR "${words} failed (${rc}):\n${out}${err}")
  endif()
  set(vb_run_out "${out}" PARENT_SCOPE)
endfunction()
