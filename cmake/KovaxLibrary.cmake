# kovax_add_library(<folder> [INTERFACE] [SOURCES <files...>] [USES <targets...>])
#
# One folder of src/ as one library, kovax_<folder>. Its headers are included
# as "<folder>/<file>.h" by the library itself and by whatever links it, and by
# nothing else: each library's include directory holds a link to its own folder
# alone. So the link graph is the dependency direction, and a folder that
# includes a header of one it does not link fails to build.
function(kovax_add_library folder)
    cmake_parse_arguments(ARG "INTERFACE" "" "SOURCES;USES" ${ARGN})
    set(root ${PROJECT_BINARY_DIR}/include/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
    set(target kovax_${folder})
    if(ARG_INTERFACE)
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${root})
        target_link_libraries(${target} INTERFACE ${ARG_USES})
    else()
        add_library(${target} STATIC ${ARG_SOURCES})
        target_include_directories(${target} PUBLIC ${root})
        target_link_libraries(${target} PUBLIC ${ARG_USES})
    endif()
endfunction()


# kovax_static_runtime(<target>)
#
# Links the C++ runtime into the program: loading and binding the shared
# libstdc++ costs a converter run about a millisecond, as long as a whole short
# song's replay. Not under the sanitizers, whose runtimes want the shared one.
function(kovax_static_runtime target)
    if(NOT KOVAX_SANITIZE AND NOT KOVAX_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
endfunction()
