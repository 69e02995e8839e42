// Lint for the page, the tests and the tools: type-aware rules everywhere, and markup writing
// refused in the page's own code (outside text always goes in as text).
import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import noUnsanitized from 'eslint-plugin-no-unsanitized';
import globals from 'globals';

const markupWriting = 'Set outside text as text (textContent, attributes, new Option), never as markup.';

export default tseslint.config(
  { ignores: ['dist/**', 'build/**', 'node_modules/**', 'native/**', '.vite/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommendedTypeChecked,
  {
    languageOptions: {
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
      globals: { ...globals.browser, ...globals.node },
    },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    rules: {
      // A leading underscore marks a parameter kept for the signature's sake.
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none' }],
    },
  },
  {
    // Tests may build fixed markup; markup built from a variable is refused wherever a page runs.
    files: ['web/**/*.ts', 'tests/**/*.ts'],
    plugins: { 'no-unsanitized': noUnsanitized },
    rules: {
      'no-unsanitized/method': 'error',
      'no-unsanitized/property': 'error',
    },
  },
  {
    files: ['**/*.mjs', '**/*.cjs'],
    rules: {
      // Plain JavaScript carries no types, so every value would count as an unsafe any.
      '@typescript-eslint/no-unsafe-argument': 'off',
      '@typescript-eslint/no-unsafe-assignment': 'off',
      '@typescript-eslint/no-unsafe-call': 'off',
      '@typescript-eslint/no-unsafe-member-access': 'off',
      '@typescript-eslint/no-unsafe-return': 'off',
    },
  },
  {
    files: ['**/*.test.ts', 'tests/**/*.ts', 'web/src/test-support/**', 'tools/bench/**'],
    rules: {
      // Stand-ins keep the async signature of what they replace without awaiting anything.
      '@typescript-eslint/require-await': 'off',
    },
  },
  {
    files: ['**/*.test.ts', 'tests/**/*.ts'],
    rules: {
      // Vitest's asymmetric matchers (expect.any, expect.closeTo, expect.stringMatching) are typed any.
      '@typescript-eslint/no-unsafe-assignment': 'off',
    },
  },
  {
    files: ['web/src/**/*.ts'],
    ignores: ['web/src/**/*.test.ts', 'web/src/test-support/**'],
    rules: {
      'no-restricted-syntax': [
        'error',
        { selector: 'AssignmentExpression > MemberExpression.left[property.name=/^(innerHTML|outerHTML|srcdoc)$/]', message: markupWriting },
        // The same sinks by another road: el['innerHTML'] = x, const k = 'innerHTML'; el[k] = x,
        // Reflect.set(el, 'innerHTML', x), setAttribute('srcdoc', x): the name never stands as text.
        { selector: 'Literal[value=/^(innerHTML|outerHTML)$/]', message: markupWriting },
        { selector: 'Literal[value=/^(srcdoc|insertHTML)$/i]', message: markupWriting },
        { selector: 'TemplateElement[value.raw=/^(innerHTML|outerHTML|srcdoc|insertHTML)$/i]', message: markupWriting },
        // Object.assign(el, { innerHTML: x }) and the like.
        { selector: 'Property[key.name=/^(innerHTML|outerHTML|srcdoc)$/]', message: markupWriting },
        { selector: "CallExpression[callee.property.name='execCommand']", message: markupWriting },
        { selector: 'CallExpression[callee.property.name=/^(insertAdjacentHTML|createContextualFragment|setHTMLUnsafe)$/]', message: markupWriting },
        { selector: "CallExpression[callee.object.name='document'][callee.property.name=/^(write|writeln)$/]", message: markupWriting },
        { selector: "NewExpression[callee.name='DOMParser']", message: markupWriting },
      ],
    },
  },
);
