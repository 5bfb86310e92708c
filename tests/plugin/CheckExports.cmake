# Fails unless the shared library exports exactly the expected symbols.
#   cmake -DNM=<nm> -DMODULE=<library, or VST3 bundle folder> -DEXPECTED=<name,name,...> -P CheckExports.cmake

foreach (var NM MODULE EXPECTED)
    if (NOT DEFINED ${var})
        message (FATAL_ERROR "${var} is not set")
    endif()
endforeach()

set (library "${MODULE}")
if (IS_DIRECTORY "${MODULE}")
    file (GLOB library "${MODULE}/Contents/*-linux/*.so")
    list (LENGTH library count)
    if (NOT count EQUAL 1)
        message (FATAL_ERROR "expected one shared library in ${MODULE}/Contents/<arch>-linux, found ${count}")
    endif()
endif()

execute_process (COMMAND "${NM}" -D --defined-only "${library}"
                 OUTPUT_VARIABLE listing
                 RESULT_VARIABLE result)
if (NOT result EQUAL 0)
    message (FATAL_ERROR "${NM} failed on ${library}")
endif()

set (exported)
string (REPLACE "\n" ";" lines "${listing}")
foreach (line IN LISTS lines)
    if (line MATCHES "^[0-9a-fA-F]* *[A-Za-z] (.+)$")
        list (APPEND exported "${CMAKE_MATCH_1}")
    endif()
endforeach()
list (SORT exported)

string (REPLACE "," ";" expected "${EXPECTED}")
list (SORT expected)

if (NOT exported STREQUAL expected)
    message (FATAL_ERROR "${library} exports\n  ${exported}\nexpected exactly\n  ${expected}")
endif()

message (STATUS "${library} exports exactly: ${exported}")
