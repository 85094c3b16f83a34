# The tests of the link core run against the in-process simulated target.
foreach(name tst_link_guard tst_rwworker)
    target_link_libraries(link_${name} PRIVATE orvane_sim_target)
endforeach()
