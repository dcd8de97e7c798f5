// zuvorun: runs the game in the working folder.
int main() { return 0; }
