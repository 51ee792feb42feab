#if defined(DIFFUSE_MAP)
highp float GuiWrapAxis(highp float c,highp float m,highp float e){
if(e>=0.000061){return m+mod(c-m,e);}
return clamp(c,m,m+abs(e));
}
#endif
void main(){
#if defined(DIFFUSE_MAP)
vec4 t=vec4(1.0);
if(vTextureUV2D.s>=-60000.0){
highp vec2 u=vec2(GuiWrapAxis(vTextureUV2D.s,vTextureUVAtlasMin_Extents.s,vTextureUVAtlasMin_Extents.p),GuiWrapAxis(vTextureUV2D.t,vTextureUVAtlasMin_Extents.t,vTextureUVAtlasMin_Extents.q));
#if defined(GUI_MIPMAP)
t=texture2D(uDiffuseMap,u);
#else
t=texture2DLodCompat(uDiffuseMap,u,0.0);
#endif
}
#if defined(VERTEX_COLOUR)
t*=vColour;
#endif
gl_FragColor=t;
#elif defined(VERTEX_COLOUR)
gl_FragColor=vColour;
#else
gl_FragColor=vec4(0.0);
#endif
}
