// dom.js - the element builder that the scripts of the report's pages share:
// the build puts it before each page's own script (page.js, index.js), in
// the same script element.
//
// Makes an element (in the namespace ns, or HTML when ns is null): attrs
// sets attributes ("text" the text content, "on" an object of event
// handlers; a value of undefined, null or false sets nothing, true an empty
// attribute), children are nodes or strings (null, undefined and false are
// passed over).  Texts reach the document as text nodes, never as markup.
function voraBuild(ns, tag, attrs, children) {
  "use strict";
  const node = ns ? document.createElementNS(ns, tag) : document.createElement(tag);
  if (attrs) {
    Object.keys(attrs).forEach(function (name) {
      const value = attrs[name];
      if (value === undefined || value === null || value === false) return;
      if (name === "text") node.textContent = String(value);
      else if (name === "on") {
        Object.keys(value).forEach(function (type) {
          node.addEventListener(type, value[type]);
        });
      } else node.setAttribute(name, value === true ? "" : String(value));
    });
  }
  (children || []).forEach(function (child) {
    if (child === null || child === undefined || child === false) return;
    node.appendChild(typeof child === "string" ? document.createTextNode(child) : child);
  });
  return node;
}
