# Every module is a pair of files found by globbing, so adding one needs no
# edit here; CONFIGURE_DEPENDS re-globs when files appear or vanish.
function(tablora_glob_sources OUT)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND result ${found})
  endforeach()
  set(${OUT} ${result} PARENT_SCOPE)
endfunction()
