# cmake -DAR=ar -DOUTPUT=libx.a -DINPUTS="a.a|b.a" -P MergeArchives.cmake
# Writes one archive holding every member of the inputs.
string(REPLACE "|" ";" INPUTS "${INPUTS}")
set(script "create ${OUTPUT}\n")
foreach(input ${INPUTS})
  string(APPEND script "addlib ${input}\n")
endforeach()
string(APPEND script "save\nend\n")
file(WRITE ${OUTPUT}.mri "${script}")
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${AR} -M INPUT_FILE ${OUTPUT}.mri RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ar -M failed for ${OUTPUT}")
endif()
