// A TCP port that takes connections into its backlog and never reads or answers, for the
// doctor's silent-listener and frozen-server hints:
//   doctor_silent_listener [IPV4_ADDRESS [PORT]]     (127.0.0.1 and a free port by default)
// Prints "port N", then waits to be ended by a signal.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (argc > 1 && inet_pton(AF_INET, argv[1], &address.sin_addr) != 1) {
        std::fprintf(stderr, "silent listener: %s is no IPv4 address\n", argv[1]);
        return 2;
    }
    if (argc > 2)
        address.sin_port = htons(static_cast<unsigned short>(std::atoi(argv[2])));
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(fd, 16) != 0
        || getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        std::perror("silent listener");
        return 1;
    }
    std::printf("port %d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    for (;;)
        pause();
}
