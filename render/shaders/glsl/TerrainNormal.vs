void main()
{
    highp vec4 worldPosition = uModelMatrix * vec4(aVertexPosition, 1.0);
    gl_Position = uViewProjMatrix * worldPosition;
    vWorldPosition = worldPosition.xyz;
    vNormal = normalize(Mat4ToMat3(uModelMatrix) * aVertexNormal_FogProportion.xyz);
#if defined(NORMAL_MAP) && defined(TEXTURE_ATLAS)
    vec4 slots = aMaterialSettingsSlotXY_MaterialSettingsSlotXY2;
    vMaterialSettingsSlots1D = vec4(slots.x + slots.y * MATERIAL_SETTINGS_SLOTS_DIMENSION_COUNT_X,
                                    slots.z + slots.w * MATERIAL_SETTINGS_SLOTS_DIMENSION_COUNT_X,
                                    aMaterialSettingsSlotXY3.x + aMaterialSettingsSlotXY3.y * MATERIAL_SETTINGS_SLOTS_DIMENSION_COUNT_X,
                                    0.0);
    vTextureScale = aTextureScale;
    vTextureWeight = aTextureWeight;
#endif
}
