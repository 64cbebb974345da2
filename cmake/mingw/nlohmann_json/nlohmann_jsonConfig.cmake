# nlohmann-json is header-only, so Debian's headers serve the cross build
# too. Only its own folder goes on the include path: /usr/include itself holds
# the host's C library headers, which must never reach mingw.
set(_nlohmann_headers ${CMAKE_BINARY_DIR}/host-headers)
if(NOT EXISTS ${_nlohmann_headers}/nlohmann/json.hpp)
    file(MAKE_DIRECTORY ${_nlohmann_headers})
    file(CREATE_LINK /usr/include/nlohmann ${_nlohmann_headers}/nlohmann SYMBOLIC)
endif()
if(NOT TARGET nlohmann_json::nlohmann_json)
    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
    set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES ${_nlohmann_headers})
endif()
set(nlohmann_json_FOUND TRUE)
