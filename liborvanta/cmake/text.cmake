orvanta_objects(text src/text.cpp src/text_tables.cpp)
orvanta_test(orvanta_text_test SOURCES tests/text_test.cpp LIBS orvanta_text)
