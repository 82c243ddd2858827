// The kit ships this component's script without its declaration; it exports the same definer
// as every other component.
declare module '@ionic/core/components/ion-icon.js' {
  export const defineCustomElement: () => void;
}
