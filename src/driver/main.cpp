#include <iostream>

int main() {
    std::cout << "KOVAX v1.20\n";
    return 0;
}
