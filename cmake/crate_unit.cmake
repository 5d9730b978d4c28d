# The list of sources the crate's one translation unit (crate/build_probes.cc)
# includes, with the lines crate/build.rs writes (which keeps the order each
# folder lists its files in, where this sorts them):
#
#   probe_write_crate_sources(ROOT FILE FOLDERS...)
#       Writes FILE, build_probes_sources.inc: every .cc file of probe/ and
#       of programs/<folder>/ for each of FOLDERS (the program list's first
#       column) but the *_test.cc files, as "<path from ROOT>", probe/'s
#       first, then each folder's in the order given, each folder's in byte
#       order; those without a platform suffix first, then the *_win32.cc
#       files under `#ifdef _WIN32` and the *_posix.cc files under `#else`.
#       Written only when it changes; configuring runs again when a source
#       comes or goes.

function(probe_write_crate_sources root file)
  get_filename_component(root ${root} ABSOLUTE)
  file(GLOB sources RELATIVE ${root} CONFIGURE_DEPENDS ${root}/probe/*.cc)
  list(SORT sources)
  foreach(folder IN LISTS ARGN)
    file(GLOB folder_sources RELATIVE ${root} CONFIGURE_DEPENDS ${root}/programs/${folder}/*.cc)
    list(SORT folder_sources)
    list(APPEND sources ${folder_sources})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "_test\\.cc$")

  set(text "// Made by the build: what crate/build_probes.cc includes.\n")
  set(windows "")
  set(posix "")
  foreach(source IN LISTS sources)
    set(line "#include \"${source}\"\n")
    if(source MATCHES "_win32\\.cc$")
      string(APPEND windows "${line}")
    elseif(source MATCHES "_posix\\.cc$")
      string(APPEND posix "${line}")
    else()
      string(APPEND text "${line}")
    endif()
  endforeach()
  string(APPEND text "#ifdef _WIN32\n${windows}#else\n${posix}#endif\n")
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
endfunction()

