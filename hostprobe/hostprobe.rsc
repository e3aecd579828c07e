QELRSC 1
# hostprobe: learns in one load how the host answers where its interface leaves the answer open
name = hostprobe
task = HOSTPROBE
