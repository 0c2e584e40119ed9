# Makes the release packages from a built Kelpa.exe; run by the 'packages' target:
#   cmake -DKELPA_EXE= -DSTRIP= -DMAKENSIS= -DVERSION= -DPACKAGE_BASE= -DSOURCE_DIR= -DLICENSE=
#         -DICON= -DWORK= -DDIST= -P make_packages.cmake
foreach(var KELPA_EXE STRIP MAKENSIS VERSION PACKAGE_BASE SOURCE_DIR LICENSE ICON WORK DIST)
  if("${${var}}" STREQUAL "")
    message(FATAL_ERROR "make_packages.cmake: ${var} is not set")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " line)
    message(FATAL_ERROR "packaging failed (${rc}): ${line}")
  endif()
endfunction()

# The one folder the zip unpacks to; the installer takes the same files.
set(stage ${WORK}/${PACKAGE_BASE})
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${stage} ${DIST})

file(COPY_FILE ${KELPA_EXE} ${stage}/Kelpa.exe)
run(${STRIP} --strip-all ${stage}/Kelpa.exe)
# Notepad and every Windows editor read UTF-8 with a byte-order mark and CR LF line ends.
set(KELPA_VERSION ${VERSION})
configure_file(${SOURCE_DIR}/README.txt.in ${stage}/README.txt @ONLY NEWLINE_STYLE CRLF)
file(READ ${LICENSE} licence)
string(REPLACE "\n" "\r\n" licence "${licence}")
file(WRITE ${stage}/LICENSE.txt "${licence}")

# Packages of an earlier version must not linger beside the checksums of this one.
file(GLOB old ${DIST}/Kelpa-*-win64.zip ${DIST}/Kelpa-*-win64-setup.exe ${DIST}/SHA256SUMS)
if(old)
  file(REMOVE ${old})
endif()

set(zip ${PACKAGE_BASE}.zip)
set(setup ${PACKAGE_BASE}-setup.exe)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${DIST}/${zip} --format=zip ${PACKAGE_BASE}
  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "packaging failed (${rc}): the zip ${DIST}/${zip} could not be written")
endif()

run(${MAKENSIS} -V2 -NOCD -INPUTCHARSET UTF8 -DVERSION=${VERSION} -DSTAGE=${stage} -DICON=${ICON}
    -DOUTFILE=${DIST}/${setup} ${SOURCE_DIR}/kelpa.nsi)

# The format sha256sum -c reads.
set(sums "")
foreach(name ${zip} ${setup})
  file(SHA256 ${DIST}/${name} hash)
  string(APPEND sums "${hash}  ${name}\n")
endforeach()
file(WRITE ${DIST}/SHA256SUMS "${sums}")
message(STATUS "Packages of Kelpa menu ${VERSION} in ${DIST}: ${zip}, ${setup}, SHA256SUMS")
