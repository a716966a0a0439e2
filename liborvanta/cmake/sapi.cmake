orvanta_objects(sapi src/sapi.cpp)
orvanta_objects(bootstrap src/bootstrap.cpp)
