// Stands in for a program the launcher starts: it stays until it is ended, two minutes
// at most, so that a test can see it running.
#include <unistd.h>

int main()
{
    alarm(120);
    for (;;)
        pause();
}
