# Fails the build when a file of the engine includes, by a relative path, a
# file of another layer. The layers' include folders already hide the layers
# above each one (CMakeLists.txt), but a path such as "../game/save.h" is
# looked up beside the including file and would pass unseen.
#
# Run as: cmake -DSOURCE_DIR=<checkout> -DFOLDERS="platform;base;..." -DSTAMP=<file> -P include_fence.cmake
# FOLDERS lists the layer folders from the lowest up; a folder written
# "shell+resources" is one layer of two folders.
set(faults "")
foreach(entry ${FOLDERS})
  string(REPLACE "+" ";" own "${entry}")
  foreach(folder ${own})
    file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    foreach(file ${files})
      file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*\\.\\./")
      foreach(line ${lines})
        string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" target "${line}")
        get_filename_component(dir ${file} DIRECTORY)
        get_filename_component(resolved ${dir}/${target} ABSOLUTE)
        file(RELATIVE_PATH inside ${SOURCE_DIR} ${resolved})
        string(REGEX REPLACE "/.*$" "" landed "${inside}")
        list(FIND own "${landed}" same)
        if(same EQUAL -1)
          file(RELATIVE_PATH where ${SOURCE_DIR} ${file})
          string(APPEND faults "  ${where}: #include \"${target}\" leaves the layer; write it as \"${inside}\", "
                               "which the build finds only from the same layer or one above it\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "A relative include crosses a layer (docs/internals.md, Layers):\n${faults}")
endif()
file(TOUCH ${STAMP})
