# The tests of the link core run against the simulated target in simtarget/.
foreach(name tst_rtt_ring tst_rtt_search tst_link_guard tst_control_blocks tst_dynrtt_block tst_rwworker)
    if(TARGET target_${name})
        target_link_libraries(target_${name} PRIVATE orvane_sim_target)
    endif()
endforeach()
