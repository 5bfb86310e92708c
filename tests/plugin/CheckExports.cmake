# cmake -D LIBRARY=<shared library> -D EXPECTED=<symbol;symbol...> -P CheckExports.cmake
# Fails unless the library's defined dynamic symbols are exactly the expected ones.

find_program (NM nm REQUIRED)
execute_process (COMMAND "${NM}" -D --defined-only "${LIBRARY}"
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE result)

if (NOT result EQUAL 0)
    message (FATAL_ERROR "nm failed on ${LIBRARY}")
endif()

string (REPLACE "\n" ";" lines "${listing}")
set (symbols)
foreach (line IN LISTS lines)
    if (line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
        list (APPEND symbols "${CMAKE_MATCH_1}")
    endif()
endforeach()

list (SORT symbols)
set (expected ${EXPECTED})
list (SORT expected)

if (NOT symbols STREQUAL expected)
    message (FATAL_ERROR "exported: '${symbols}', expected: '${expected}'")
endif()

message (STATUS "exports: ${symbols}")
