orvanta_test(orvanta_cancel_test SOURCES tests/cancel_test.cpp LIBS orvanta)
