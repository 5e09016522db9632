// A second process for the one-connection-per-file tests: opens the connection string given as
// its argument, says "open" or "refused <NativeError>" on stdout, and closes the connection
// when its stdin ends.
#include "Ado.h"
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: myob_company_holder <connection string>\n";
        return 2;
    }
    Ado::Connection c;
    try {
        c.Open(QString::fromLocal8Bit(argv[1]));
        std::cout << "open" << std::endl;
    } catch (const Ado::EOleException& e) {
        std::cout << "refused " << e.NativeError() << std::endl;
        return 1;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    c.Close();
    return 0;
}
