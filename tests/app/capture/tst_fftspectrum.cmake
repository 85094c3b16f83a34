# The FFT spectrum is checked against the direct DFT.
target_link_libraries(capture_tst_fftspectrum PRIVATE orvane_direct_dft)
