orvanta_objects(net src/net.cpp)
orvanta_objects(native src/native.cpp)

orvanta_test(orvanta_net_test
  SOURCES tests/net_test.cpp tests/native_test.cpp
  LIBS orvanta_net orvanta_native orvanta_error)
