void main(){
#if defined(VERTEX_COLOUR)
vColour=aVertexColour.wzyx;
#endif
#if defined(DIFFUSE_MAP)
vTextureUV2D=aTextureUV;
vTextureUVAtlasMin_Extents=vec4(aTextureUVAtlasMin,aTextureUVAtlasExtents);
#endif
gl_Position=uProjectionMatrix*vec4(aVertexPosition2D,1.0,1.0);
}
