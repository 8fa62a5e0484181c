# cmake -DOUT=file -DINPUTS=a,b -P concat.cmake : OUT = the inputs one after another.
string(REPLACE "," ";" INPUTS "${INPUTS}")
file(WRITE ${OUT} "")
foreach(f ${INPUTS})
  file(READ ${f} text)
  file(APPEND ${OUT} "${text}\n")
endforeach()
