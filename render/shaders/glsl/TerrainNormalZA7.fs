// Newer materials draw their view-space normals as the older ones do.
#include"TerrainNormal.fs"
