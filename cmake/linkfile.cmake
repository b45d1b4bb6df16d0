# cmake -DFROM=<file> -DTO=<name> -P linkfile.cmake: TO becomes another
# name of FROM (a copy where the file system takes no hard link), in place
# of what was there.
file(REMOVE "${TO}")
file(CREATE_LINK "${FROM}" "${TO}" COPY_ON_ERROR)
