# Renders a tiny room into a fresh temporary folder and checks that a WAV file came out.
execute_process (COMMAND mktemp -d OUTPUT_VARIABLE folder OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE made)
if (NOT made EQUAL 0 OR NOT IS_DIRECTORY "${folder}")
    message (FATAL_ERROR "Could not make a temporary folder")
endif()

set (wav "${folder}/room.wav")
execute_process (COMMAND "${RENDER_ROOM}" "${wav}" room_x=3 room_y=2.5 room_z=4 reflection_depth=3 spatial_mode=true
                 RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message ("${output}")

set (size 0)
if (EXISTS "${wav}")
    file (SIZE "${wav}" size)
    file (READ "${wav}" header LIMIT 4 HEX)
endif()
file (REMOVE_RECURSE "${folder}")

if (NOT result EQUAL 0)
    message (FATAL_ERROR "The renderer failed: ${result}")
endif()

if (size LESS 1000 OR NOT header STREQUAL "52494646")
    message (FATAL_ERROR "No WAV file was written (${size} bytes)")
endif()
