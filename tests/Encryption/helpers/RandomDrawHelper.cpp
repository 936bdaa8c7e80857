// Starts the cipher library as the program does and prints its first 16 random bytes in hex.
#include "DECRandom.h"
#include "uStrongCrypt.h"

#include <cstdio>

int main() {
    InitCiphers();
    std::printf("%s\n", MakeRandomBytes(16).toHex().constData());
    return 0;
}
