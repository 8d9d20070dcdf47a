# For engine-testing frameworks (OpenBench and its peers): `make EXE=name` builds the release
# engine through CMake and copies it to `name` here; then `name bench` prints its signature.
EXE ?= qel
BUILD_DIR ?= build-make

.PHONY: all clean

all:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DQEL_TESTS=OFF
	cmake --build $(BUILD_DIR) --target qel -j 8
	cp $(BUILD_DIR)/qel $(EXE)

clean:
	rm -rf $(BUILD_DIR)
