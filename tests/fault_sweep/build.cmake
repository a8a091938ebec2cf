# The quick sweep runs the demo host, and like the demo test it uses the real autologger key
# "halvex": never beside the tests that do. It runs alone: beside the other tests, its many
# short-lived processes have crashed the wineserver under wine64, hanging every Wine process.
target_link_libraries(test_fault_sweep PRIVATE fault_sweep)
add_dependencies(test_fault_sweep demo_host)
set_tests_properties(fault_sweep PROPERTIES RESOURCE_LOCK autologger_halvex RUN_SERIAL TRUE)
